#pragma once
#include <termios.h>

#include <string_view>

namespace host {

// What the terminal needs put back however the process ends: the modes the
// keyboard found on its terminal, and the text that resets the console's
// colours and shows the cursor. The console and the keyboard hold their part
// here; it is put back once, by whichever way out comes first: the owner
// itself, HostProcess::Exit, the end of the process (atexit), or a fatal
// signal, after which the signal goes on to the action it had before.
//
// While anything is held, handlers for the fatal signals are in place; once
// nothing is, the signals' earlier actions are back. Putting back is
// async-signal-safe: tcsetattr(3) and write(2) of data saved beforehand.
// One of each part is held at a time; holding again replaces it.
//
// A process stopped from the shell (Ctrl-Z) gives the terminal back while it
// is stopped and sets it up again once continued in the foreground:
// PutBackForStop and SetUpAgain, async-signal-safe too, change the terminal
// only while the process is in its foreground, and keep what is held. Modes
// given back so are not put back again on the way out: a job that ends in
// the background leaves them to the job in the foreground.
class TerminalRestore {
public:
    TerminalRestore() = delete;

    // original: the modes to put back; inUse: those the holder sets.
    static void HoldModes(int fd, const termios& original, const termios& inUse);
    // text must stay valid for the life of the process (a literal).
    static void HoldResetText(int fd, std::string_view text);

    // Each puts its part back now, if held, and forgets it.
    static void RestoreModes();
    static void RestoreResetText();
    static void RestoreAll();

    static void PutBackForStop();
    static void SetUpAgain();
};

}  // namespace host
