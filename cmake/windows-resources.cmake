# The Windows resources both programs carry: the icon (packaging/katrel.ico), the version from the
# project's version number with the copyright holder from packaging/copyright, and the manifest.
# The setup program (packaging/windows/setup.nsi.in) takes the same icon, version and holder.
# katrel_windows_resources(TARGET DESCRIPTION) compiles packaging/windows/program.rc.in for one
# program, DESCRIPTION (in Russian) being what Explorer shows as the file's description.

enable_language(RC)

file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../packaging/copyright katrel_copyright_line
     REGEX "^Copyright: " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright: *" "" KATREL_COPYRIGHT "${katrel_copyright_line}")
# The holder is the notice without its years: "2026 Katrel developers" -> "Katrel developers".
string(REGEX REPLACE "^[-0-9, ]+" "" KATREL_COPYRIGHT_HOLDER "${KATREL_COPYRIGHT}")
if(KATREL_COPYRIGHT_HOLDER STREQUAL "")
  message(FATAL_ERROR "packaging/copyright names no copyright holder")
endif()

# Windows' version fields want four numbers: 1.0 -> 1,0,0,0 in a resource, 1.0.0.0 in the setup.
set(katrel_version_numbers)
foreach(part MAJOR MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    list(APPEND katrel_version_numbers 0)
  else()
    list(APPEND katrel_version_numbers ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN katrel_version_numbers "," KATREL_VERSION_COMMAS)
list(JOIN katrel_version_numbers "." KATREL_VERSION_DOTS)
set(KATREL_ICON ${PROJECT_SOURCE_DIR}/packaging/katrel.ico)

function(katrel_windows_resources target description)
  set(KATREL_PROGRAM ${target})
  set(KATREL_DESCRIPTION "${description}")
  set(KATREL_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/katrel.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  # windres does not see that the icon or the manifest changed.
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY
               OBJECT_DEPENDS ${KATREL_ICON} ${KATREL_MANIFEST})
  # MSVC's linker embeds a manifest of its own: given ours as a source, it embeds that one alone.
  if(MSVC)
    target_sources(${target} PRIVATE ${KATREL_MANIFEST})
    set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY
                 COMPILE_DEFINITIONS KATREL_LINKER_MANIFEST)
  endif()
endfunction()
