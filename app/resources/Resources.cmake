# The Windows launcher's resources: the icon group (rendered from MainIcon.art at build time), the
# version record and the process manifest, compiled by windres into an object linked into each
# launcher executable.

# Shared by every launcher; cached so that launchers defined in other folders find it too.
set(ZORX_RESOURCES_OUT ${CMAKE_BINARY_DIR}/resources CACHE INTERNAL "")
find_program(ZORX_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

add_custom_command(
  OUTPUT ${ZORX_RESOURCES_OUT}/MainIcon.ico
  COMMAND ${ZORX_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/make-icon.py
          ${CMAKE_CURRENT_LIST_DIR}/MainIcon.art ${ZORX_RESOURCES_OUT}/MainIcon.ico
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make-icon.py ${CMAKE_CURRENT_LIST_DIR}/MainIcon.art
  COMMENT "Rendering the launcher icon"
  VERBATIM)
add_custom_target(zorx_main_icon DEPENDS ${ZORX_RESOURCES_OUT}/MainIcon.ico)

# The 32-bit product carries "X86". The 64-bit build exists only to run the Windows code under a
# 64-bit Wine, and a manifest naming another architecture than the process's would make the
# loader refuse the activation context, so it says "amd64".
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ZORX_MANIFEST_ARCHITECTURE amd64)
else()
  set(ZORX_MANIFEST_ARCHITECTURE X86)
endif()
set(ZORX_MANIFEST_NAME ZORX.Czech.Launcher)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Launcher.manifest.in ${ZORX_RESOURCES_OUT}/Launcher.manifest
               @ONLY)

# zorx_add_resources(TARGET [MANIFEST FILE]): links the resources into the launcher executable
# TARGET. Its OriginalFilename and InternalName are its own output name, so a launcher built under
# another name does not claim to be ZORX_Czech.exe. MANIFEST replaces the process manifest (tests
# build launchers without some of its declarations).
function(zorx_add_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" MANIFEST "")
  set(source_dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(out ${ZORX_RESOURCES_OUT})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.resources)
  set(manifest ${out}/Launcher.manifest)
  if(arg_MANIFEST)
    set(manifest ${arg_MANIFEST})
  endif()

  file(GENERATE OUTPUT ${dir}/LauncherFiles.h CONTENT
"#define ZORX_ORIGINAL_FILENAME \"$<TARGET_FILE_NAME:${target}>\"
#define ZORX_INTERNAL_NAME \"$<TARGET_FILE_BASE_NAME:${target}>\"
#define ZORX_ICON_FILE \"${out}/MainIcon.ico\"
#define ZORX_MANIFEST_FILE \"${manifest}\"
")

  # windres, not CMake's RC language: launchers may be defined in folders where RC is not enabled,
  # and this way every input is a declared dependency.
  add_custom_command(
    OUTPUT ${dir}/Launcher.res.o
    COMMAND ${CMAKE_RC_COMPILER} --codepage=65001 -I ${dir} -I ${source_dir} -O coff
            -i ${source_dir}/Launcher.rc -o ${dir}/Launcher.res.o
    DEPENDS ${source_dir}/Launcher.rc ${source_dir}/VersionTexts.h ${dir}/LauncherFiles.h
            ${out}/MainIcon.ico ${manifest} zorx_main_icon
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  set_source_files_properties(${dir}/Launcher.res.o PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE ${dir}/Launcher.res.o)

  # ASLR and DEP; relocations are kept so that the image can really move.
  target_link_options(${target} PRIVATE -Wl,--dynamicbase,--nxcompat,--enable-reloc-section)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_link_options(${target} PRIVATE -Wl,--high-entropy-va)
  endif()
endfunction()
