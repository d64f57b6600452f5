# Image libraries: each defines app::kEmbeddedImage for one executable.

add_executable(embed_image ${CMAKE_SOURCE_DIR}/tools/embed_image.cpp)
add_executable(make_sample_image ${CMAKE_SOURCE_DIR}/tools/make_sample_image.cpp)

set(SAMPLE_IMAGE ${CMAKE_BINARY_DIR}/sample_image.bin)
add_custom_command(OUTPUT ${SAMPLE_IMAGE}
  COMMAND make_sample_image ${SAMPLE_IMAGE}
  DEPENDS make_sample_image
  COMMENT "Generating the 57872-byte sample image (not drive firmware)")

# embed_firmware_image(<library> <image file, or empty for the placeholder>)
function(embed_firmware_image lib image)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${lib}.cpp)
  if(image STREQUAL "")
    add_custom_command(OUTPUT ${out}
      COMMAND embed_image - ${out}
      DEPENDS embed_image
      COMMENT "Embedding no firmware image (placeholder) in ${lib}")
  else()
    if(NOT image STREQUAL SAMPLE_IMAGE AND NOT image STREQUAL "${SAMPLE_IMAGE}")
      if(NOT EXISTS "${image}")
        message(FATAL_ERROR "FIRMWARE_IMAGE ${image} does not exist")
      endif()
      file(SIZE "${image}" size)
      if(size EQUAL 0 OR size GREATER 65536)
        message(FATAL_ERROR
          "FIRMWARE_IMAGE ${image} has ${size} bytes; the drive's flash window takes 1 to 65536")
      endif()
    endif()
    add_custom_command(OUTPUT ${out}
      COMMAND embed_image ${image} ${out}
      DEPENDS embed_image ${image}
      COMMENT "Embedding firmware image ${image} in ${lib}")
  endif()
  add_library(${lib} STATIC ${out})
  target_include_directories(${lib} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()
