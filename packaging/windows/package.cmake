# The Windows package, included from packaging/CMakeLists.txt after the programs' install rules:
# one folder the operator unzips and starts katrel.exe from. `cmake --install` puts beside the two
# programs what they need to run on a PC without Qt or a compiler: the Qt DLLs and plugins they
# load, the compiler's runtime DLLs, SQLite's, libpq's and OpenSSL's DLLs with their licence
# notes, Qt's Russian translation, the windows' font with its licence, a nastr.dat with the
# default address, a README.txt and the guide for the operator. scripts/windows packs that folder
# as a ZIP and, through scripts/windows-setup, as a setup program, signed when asked; on Windows
# `cpack` packs the ZIP.

set(katrel_dir ${KATREL_WINDOWS_PROGRAM_DIR})

# The DLL of each Qt module the programs link, and the two plugins every window needs: the Windows
# platform and the native look (without it Qt draws the old bevelled controls).
foreach(module Core Gui Widgets)
  install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION ${katrel_dir})
endforeach()
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION ${katrel_dir}/platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION ${katrel_dir}/styles)

# The compiler's runtime: MinGW's C++, GCC and thread DLLs, or Visual C++'s.
if(MINGW)
  # Debian ships them with their debugging information: 24 MB of the C++ library's 25.
  foreach(dll ${KATREL_MINGW_RUNTIME_DLLS})
    get_filename_component(name ${dll} NAME)
    execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${CMAKE_CURRENT_BINARY_DIR}/${name}
                            ${dll} COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name} DESTINATION ${katrel_dir})
  endforeach()
else()
  set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${katrel_dir})
  include(InstallRequiredSystemLibraries)
endif()

# SQLite, the delivery journal's database: its DLL lies in bin/ beside the import library's lib/
# (scripts/windows-libs makes that prefix), its licence note (public domain) in share/licenses/.
# Worked out at each configure, so that another prefix is never met by a cached file of the last.
get_filename_component(katrel_sqlite3_prefix "${SQLite3_LIBRARY}/../.." ABSOLUTE)
if(NOT KATREL_SQLITE3_DLL)
  set(KATREL_SQLITE3_DLL ${katrel_sqlite3_prefix}/bin/sqlite3.dll)
endif()
if(NOT KATREL_SQLITE3_LICENCE)
  set(KATREL_SQLITE3_LICENCE ${katrel_sqlite3_prefix}/share/licenses/sqlite/LICENSE.md)
endif()
foreach(file KATREL_SQLITE3_DLL KATREL_SQLITE3_LICENCE)
  if(NOT EXISTS "${${file}}")
    message(FATAL_ERROR "${${file}} is missing: SQLite's DLL and licence note belong beside "
                        "${SQLite3_LIBRARY} as scripts/windows-libs puts them, or name the file "
                        "with -D${file}=PATH")
  endif()
endforeach()
install(FILES ${KATREL_SQLITE3_DLL} DESTINATION ${katrel_dir})
install(FILES ${KATREL_SQLITE3_LICENCE} DESTINATION ${katrel_dir} RENAME sqlite3-LICENSE.txt)

# libpq, the client of the shop's journal server, with the two OpenSSL DLLs it loads for TLS
# (sslmode=require and verify-full): bin/ beside libpq's import library's lib/ again, their
# licence notes in share/licenses/.
get_filename_component(katrel_libpq_prefix "${PostgreSQL_LIBRARY}/../.." ABSOLUTE)
set(katrel_libpq_dlls libpq.dll libssl-3-x64.dll libcrypto-3-x64.dll)
list(TRANSFORM katrel_libpq_dlls PREPEND ${katrel_libpq_prefix}/bin/)
set(katrel_libpq_licence ${katrel_libpq_prefix}/share/licenses/postgresql/COPYRIGHT)
set(katrel_openssl_licence ${katrel_libpq_prefix}/share/licenses/openssl/LICENSE.txt)
foreach(file ${katrel_libpq_dlls} ${katrel_libpq_licence} ${katrel_openssl_licence})
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} is missing: libpq's and OpenSSL's DLLs and licence notes belong "
                        "beside PostgreSQL_LIBRARY (${PostgreSQL_LIBRARY}) as "
                        "scripts/windows-libs puts them")
  endif()
endforeach()
install(FILES ${katrel_libpq_dlls} DESTINATION ${katrel_dir})
install(FILES ${katrel_libpq_licence} DESTINATION ${katrel_dir} RENAME libpq-LICENSE.txt)
install(FILES ${katrel_openssl_licence} DESTINATION ${katrel_dir} RENAME openssl-LICENSE.txt)

# Qt's own texts (the buttons of message boxes and dialogs) in Russian. A cross-built Qt leaves its
# translations out; the host's are the same files.
get_filename_component(katrel_qt_prefix "${Qt6_DIR}/../../.." ABSOLUTE)
find_file(KATREL_QTBASE_RU qtbase_ru.qm
          PATHS ${katrel_qt_prefix}/translations /usr/share/qt6/translations NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
# Liberation Sans Narrow, the font the windows are laid out for, which Windows does not have.
find_file(KATREL_WINDOW_FONT LiberationSansNarrow-Regular.ttf
          PATHS /usr/share/fonts/truetype/liberation NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(KATREL_WINDOW_FONT_LICENCE copyright PATHS /usr/share/doc/fonts-liberation NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
foreach(file KATREL_QTBASE_RU KATREL_WINDOW_FONT KATREL_WINDOW_FONT_LICENCE)
  if(NOT ${file})
    message(FATAL_ERROR "${file} not found: name the file with -D${file}=PATH (Qt's "
                        "translations, and Debian's fonts-liberation, hold them)")
  endif()
endforeach()
install(FILES ${KATREL_QTBASE_RU} DESTINATION ${katrel_dir}/translations)
install(FILES ${KATREL_WINDOW_FONT} DESTINATION ${katrel_dir})
# The font's licence is the GNU GPL 2 with a font exception; both texts go with it.
install(FILES ${KATREL_WINDOW_FONT_LICENCE} DESTINATION ${katrel_dir}
        RENAME LiberationSansNarrow-LICENSE.txt)
find_file(KATREL_GPL2_TEXT GPL-2 PATHS /usr/share/common-licenses NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(KATREL_GPL2_TEXT)
  install(FILES ${KATREL_GPL2_TEXT} DESTINATION ${katrel_dir} RENAME LiberationSansNarrow-GPL-2.txt)
endif()

# Operators keep nastr.dat beside katrel.exe; this one is what the program writes with its
# defaults (tests/core/test_settings_file.cpp holds it to that).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/nastr.dat ${CMAKE_CURRENT_LIST_DIR}/README.txt
        DESTINATION ${katrel_dir})
# The operator's guide, guide\index.html with its screenshots, which the setup program's Start
# menu opens. ASCII names: a ZIP keeps no encoding of its names that every unzip reads alike.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/guide/ DESTINATION ${katrel_dir}/guide
        FILES_MATCHING PATTERN "*.html" PATTERN "*.png")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME katrel-${PROJECT_VERSION}-win64)
include(CPack)

# The setup program's script; scripts/windows-setup builds it with makensis from the installed
# folder.
configure_file(${CMAKE_CURRENT_LIST_DIR}/setup.nsi.in ${CMAKE_BINARY_DIR}/setup.nsi @ONLY)
