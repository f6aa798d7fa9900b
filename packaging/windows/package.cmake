# The Windows package, included from packaging/CMakeLists.txt after katrel.exe's install rule:
# `cmake --install` puts the Qt DLLs and plugins beside katrel.exe (windeployqt, through Qt's
# deployment script) and a nastr.dat with the default address; `cpack` packs that as a ZIP, and as
# an NSIS installer when makensis is found.

# The script runs windeployqt at install time, so it also runs inside `cpack`. A static Qt needs no
# DLLs: the script then only says so. Qt 6.5 renamed the option that names the script.
if(NOT COMMAND qt_generate_deploy_app_script)
  message(WARNING "Qt ${Qt6_VERSION} cannot deploy itself at install time (Qt 6.3 and later can): "
                  "run windeployqt on the installed katrel.exe before packing")
elseif(Qt6_VERSION VERSION_GREATER_EQUAL 6.5)
  qt_generate_deploy_app_script(TARGET katrel OUTPUT_SCRIPT katrel_deploy_script
                                NO_UNSUPPORTED_PLATFORM_ERROR)
else()
  qt_generate_deploy_app_script(TARGET katrel FILENAME_VARIABLE katrel_deploy_script
                                NO_UNSUPPORTED_PLATFORM_ERROR)
endif()
if(katrel_deploy_script)
  install(SCRIPT ${katrel_deploy_script})
endif()

# The C++ runtime DLLs of MSVC (windeployqt copies MinGW's itself).
set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
include(InstallRequiredSystemLibraries)

# Operators keep nastr.dat beside katrel.exe; this one is what the program writes with its
# defaults (tests/core/test_settings_file.cpp holds it to that).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/nastr.dat DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CPACK_GENERATOR ZIP)
find_program(KATREL_MAKENSIS makensis PATHS [HKEY_LOCAL_MACHINE\\SOFTWARE\\NSIS])
if(KATREL_MAKENSIS)
  list(APPEND CPACK_GENERATOR NSIS)
endif()

# The program tells its installed copy by the bin folder of CMAKE_INSTALL_PREFIX
# (settings/settings_location.h): the installer proposes exactly that folder, so that the installed
# katrel.exe keeps nastr.dat in the user's folder, not in Program Files, where operators cannot write.
cmake_path(GET CMAKE_INSTALL_PREFIX PARENT_PATH katrel_install_root)
cmake_path(GET CMAKE_INSTALL_PREFIX FILENAME katrel_install_folder)
cmake_path(NATIVE_PATH katrel_install_root CPACK_NSIS_INSTALL_ROOT)
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${katrel_install_folder})
set(CPACK_NSIS_PACKAGE_NAME Katrel)
set(CPACK_NSIS_DISPLAY_NAME Katrel)
set(CPACK_PACKAGE_EXECUTABLES katrel Katrel) # the Start menu entry
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/copyright copyright.txt @ONLY)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_BINARY_DIR}/copyright.txt)
include(CPack)
