# Image libraries: each defines app::kEmbeddedImage for one executable.

add_executable(embed_image ${CMAKE_SOURCE_DIR}/tools/embed_image.cpp)
target_include_directories(embed_image PRIVATE ${CMAKE_SOURCE_DIR})
add_executable(make_sample_image ${CMAKE_SOURCE_DIR}/tools/make_sample_image.cpp)
target_include_directories(make_sample_image PRIVATE ${CMAKE_SOURCE_DIR})

# embed_firmware_image(<library> <image file, or empty for the placeholder> [SAMPLE])
# embed_image itself refuses an empty image or one over 64 KiB, and, unless
# SAMPLE is given (the simulated PC's own build), the sample image, which is
# no drive firmware, by its contents.
function(embed_firmware_image lib image)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${lib}.cpp)
  set(drive_firmware --drive-firmware)
  if(ARGV2 STREQUAL "SAMPLE")
    set(drive_firmware)
  endif()
  if(image STREQUAL "")
    add_custom_command(OUTPUT ${out}
      COMMAND embed_image - ${out}
      DEPENDS embed_image
      COMMENT "Embedding no firmware image (placeholder) in ${lib}")
  else()
    add_custom_command(OUTPUT ${out}
      COMMAND embed_image ${drive_firmware} ${image} ${out}
      DEPENDS embed_image ${image}
      COMMENT "Embedding firmware image ${image} in ${lib}")
  endif()
  add_library(${lib} STATIC ${out})
  target_include_directories(${lib} PRIVATE ${CMAKE_SOURCE_DIR})
  # Generated code has no reason to warn: a warning there stops the build.
  target_compile_options(${lib} PRIVATE -Werror)
endfunction()

# A drive firmware image given to the build is checked when configuring, so
# that a wrong file is refused before anything is built.
if(NOT FIRMWARE_IMAGE STREQUAL "")
  if(NOT EXISTS "${FIRMWARE_IMAGE}")
    message(FATAL_ERROR "FIRMWARE_IMAGE ${FIRMWARE_IMAGE} does not exist")
  endif()
  file(SIZE "${FIRMWARE_IMAGE}" FIRMWARE_IMAGE_SIZE)
  if(FIRMWARE_IMAGE_SIZE EQUAL 0 OR FIRMWARE_IMAGE_SIZE GREATER 65536)
    message(FATAL_ERROR "FIRMWARE_IMAGE ${FIRMWARE_IMAGE} has ${FIRMWARE_IMAGE_SIZE} bytes; "
      "the drive's flash window takes 1 to 65536 bytes")
  endif()
endif()
