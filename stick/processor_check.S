// The instructions of the stick's /init that C++ cannot express: the entry
// point, the system call, and CPUID. 486 instructions only.
        .text

// The kernel starts /init with argc, argv and the environment on the stack.
        .globl  _start
_start:
        xorl    %ebp, %ebp
        movl    %esp, %eax
        andl    $-16, %esp
        subl    $12, %esp
        pushl   %eax
        call    processor_check_main
1:      jmp     1b

// long linux_call(long number, long a, long b, long c): the kernel's
// result, a negative errno where the call failed.
        .globl  linux_call
linux_call:
        pushl   %ebx
        movl    8(%esp), %eax
        movl    12(%esp), %ebx
        movl    16(%esp), %ecx
        movl    20(%esp), %edx
        int     $0x80
        popl    %ebx
        ret

// int processor_has_cmov(void): CPUID's leaf 1 says so in EDX bit 15. A
// processor has CPUID where EFLAGS' ID bit (21) can be changed: a 486
// without it has no CMOV either.
        .globl  processor_has_cmov
processor_has_cmov:
        pushfl
        popl    %eax
        movl    %eax, %ecx
        xorl    $0x200000, %eax
        pushl   %eax
        popfl
        pushfl
        popl    %eax
        pushl   %ecx
        popfl
        xorl    %ecx, %eax
        testl   $0x200000, %eax
        jz      2f
        pushl   %ebx
        xorl    %eax, %eax
        cpuid
        testl   %eax, %eax
        jz      3f
        movl    $1, %eax
        cpuid
        movl    %edx, %eax
        shrl    $15, %eax
        andl    $1, %eax
        popl    %ebx
        ret
3:      popl    %ebx
2:      xorl    %eax, %eax
        ret

        .section .note.GNU-stack,"",@progbits
