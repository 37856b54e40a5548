# Install rules and CPack settings for the three desktop platforms.
#
# Linux installs into the usual GNU layout and packages a .deb; macOS builds an
# application bundle inside a drag-and-drop .dmg; Windows installs everything
# into one folder with an NSIS installer. ffmpeg and fpcalc go beside the
# executable on macOS and Windows because the tool search looks in the
# program's own folder first; on Linux the distribution provides them.

include(GNUInstallDirs)

set(SELVANE_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(SELVANE_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(SELVANE_VENDOR "Vantorel")
set(SELVANE_DISPLAY_NAME "Vantorel - Selvane")
set(SELVANE_MAINTAINER "Vantorel <${SELVANE_CONTACT_EMAIL}>")

# Directories a package creates are world-readable whatever the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Folder holding ffmpeg and fpcalc (ffmpeg.exe, fpcalc.exe on Windows) to ship
# inside the bundle or installer. Empty: the package relies on the user's own.
set(SELVANE_BUNDLE_TOOLS_DIR "" CACHE PATH "Folder with ffmpeg and fpcalc to ship beside the executable (macOS, Windows)")

function(selvane_install_bundled_tools destination)
  if(NOT SELVANE_BUNDLE_TOOLS_DIR)
    return()
  endif()
  foreach(tool ffmpeg fpcalc)
    set(file ${SELVANE_BUNDLE_TOOLS_DIR}/${tool}${CMAKE_EXECUTABLE_SUFFIX})
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "SELVANE_BUNDLE_TOOLS_DIR has no ${tool}${CMAKE_EXECUTABLE_SUFFIX}")
    endif()
    install(PROGRAMS ${file} DESTINATION ${destination})
  endforeach()
endfunction()

set(CPACK_PACKAGE_NAME "selvane")
set(CPACK_PACKAGE_VENDOR "${SELVANE_VENDOR}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Loudness, tags, tempo and key for a DJ's music collection")
set(CPACK_PACKAGE_HOMEPAGE_URL "${SELVANE_WEBSITE_URL}")
set(CPACK_PACKAGE_CONTACT "${SELVANE_MAINTAINER}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Selvane")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_EXECUTABLES "selvane;${SELVANE_DISPLAY_NAME}")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")

if(APPLE)
  # The bundle: Contents/MacOS/Selvane, with ffmpeg and fpcalc beside it and
  # the icon and logo in Contents/Resources, where the header looks first.
  set_target_properties(selvane PROPERTIES
    MACOSX_BUNDLE ON
    OUTPUT_NAME "Selvane"
    MACOSX_BUNDLE_INFO_PLIST ${SELVANE_PACKAGING_DIR}/macos/Info.plist.in
    MACOSX_BUNDLE_BUNDLE_NAME "Selvane"
    MACOSX_BUNDLE_GUI_IDENTIFIER "com.vantorel.selvane"
    MACOSX_BUNDLE_ICON_FILE "selvane.icns"
    MACOSX_BUNDLE_BUNDLE_VERSION "${PROJECT_VERSION}"
    MACOSX_BUNDLE_SHORT_VERSION_STRING "${PROJECT_VERSION}"
    MACOSX_BUNDLE_COPYRIGHT "© ${SELVANE_VENDOR}, GPL-3.0-or-later")
  set(bundle_icon ${SELVANE_PACKAGING_DIR}/icons/selvane.icns)
  target_sources(selvane PRIVATE ${bundle_icon})
  # Source file properties belong to the directory that defines the target.
  set_source_files_properties(${bundle_icon} TARGET_DIRECTORY selvane
    PROPERTIES MACOSX_PACKAGE_LOCATION Resources)

  install(TARGETS selvane BUNDLE DESTINATION . COMPONENT app)
  install(FILES ${SELVANE_PACKAGING_DIR}/icons/selvane-256.png
    DESTINATION Selvane.app/Contents/Resources RENAME logo.png COMPONENT app)
  install(TARGETS selvane-cli RUNTIME DESTINATION Selvane.app/Contents/MacOS COMPONENT app)
  selvane_install_bundled_tools(Selvane.app/Contents/MacOS)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT app)

  # macdeployqt copies the Qt frameworks and plugins into the staged bundle
  # and rewrites the load paths of both executables.
  find_program(SELVANE_MACDEPLOYQT macdeployqt HINTS ${QT6_INSTALL_PREFIX}/bin ${Qt6_DIR}/../../../bin)
  install(CODE "
    execute_process(COMMAND \"${SELVANE_MACDEPLOYQT}\" \"\${CMAKE_INSTALL_PREFIX}/Selvane.app\" -always-overwrite
      \"-executable=\${CMAKE_INSTALL_PREFIX}/Selvane.app/Contents/MacOS/selvane-cli\"
      COMMAND_ERROR_IS_FATAL ANY)" COMPONENT app)

  set(CPACK_GENERATOR "DragNDrop")
  set(CPACK_DMG_VOLUME_NAME "Selvane")
  set(CPACK_DMG_FORMAT "UDZO")
  set(CPACK_PACKAGE_ICON ${SELVANE_PACKAGING_DIR}/icons/selvane.icns)
  set(CPACK_PACKAGE_FILE_NAME "Selvane-${PROJECT_VERSION}-macOS")

elseif(WIN32)
  # One folder: Selvane.exe, selvane-cli.exe, Qt's DLLs and plugins from
  # windeployqt, ffmpeg.exe and fpcalc.exe, logo.png.
  set_target_properties(selvane PROPERTIES WIN32_EXECUTABLE ON OUTPUT_NAME "Selvane")
  configure_file(${SELVANE_PACKAGING_DIR}/windows/selvane.rc.in ${PROJECT_BINARY_DIR}/packaging/selvane.rc @ONLY)
  target_sources(selvane PRIVATE ${PROJECT_BINARY_DIR}/packaging/selvane.rc)

  install(TARGETS selvane selvane-cli RUNTIME DESTINATION . COMPONENT app)
  install(FILES ${SELVANE_PACKAGING_DIR}/icons/selvane-256.png DESTINATION . RENAME logo.png COMPONENT app)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT app)
  selvane_install_bundled_tools(.)

  find_program(SELVANE_WINDEPLOYQT windeployqt HINTS ${QT6_INSTALL_PREFIX}/bin ${Qt6_DIR}/../../../bin)
  install(CODE "
    execute_process(COMMAND \"${SELVANE_WINDEPLOYQT}\" --release --no-compiler-runtime
      --dir \"\${CMAKE_INSTALL_PREFIX}\" \"\${CMAKE_INSTALL_PREFIX}/Selvane.exe\"
      COMMAND_ERROR_IS_FATAL ANY)" COMPONENT app)
  # The MSVC runtime goes in beside the programs: no separate redistributable.
  set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
  set(CMAKE_INSTALL_SYSTEM_RUNTIME_COMPONENT app)
  include(InstallRequiredSystemLibraries)

  set(CPACK_GENERATOR "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "Selvane-${PROJECT_VERSION}-Windows")
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Selvane")
  set(CPACK_NSIS_DISPLAY_NAME "${SELVANE_DISPLAY_NAME}")
  set(CPACK_NSIS_PACKAGE_NAME "${SELVANE_DISPLAY_NAME}")
  set(CPACK_NSIS_MUI_ICON ${SELVANE_PACKAGING_DIR}/icons/selvane.ico)
  set(CPACK_NSIS_MUI_UNIICON ${SELVANE_PACKAGING_DIR}/icons/selvane.ico)
  set(CPACK_NSIS_INSTALLED_ICON_NAME "Selvane.exe")
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY ".")
  set(CPACK_NSIS_MUI_FINISHPAGE_RUN "Selvane.exe")
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  set(CPACK_NSIS_URL_INFO_ABOUT "${SELVANE_WEBSITE_URL}")
  set(CPACK_NSIS_CONTACT "${SELVANE_CONTACT_EMAIL}")
  set(CPACK_NSIS_CREATE_ICONS_EXTRA
    "CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\${SELVANE_DISPLAY_NAME}.lnk' '$INSTDIR\\\\Selvane.exe'")
  set(CPACK_NSIS_DELETE_ICONS_EXTRA
    "Delete '$SMPROGRAMS\\\\$START_MENU\\\\${SELVANE_DISPLAY_NAME}.lnk'")
  # The start menu entry comes from the lines above, with the display name.
  set(CPACK_PACKAGE_EXECUTABLES "")

else()
  set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/selvane)
  # Without Qt Widgets the build has only the command line tool.
  install(TARGETS selvane-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TARGET selvane)
    install(TARGETS selvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  install(FILES ${SELVANE_PACKAGING_DIR}/selvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size IN LISTS SELVANE_ICON_SIZES)
    install(FILES ${SELVANE_PACKAGING_DIR}/icons/selvane-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME selvane.png)
  endforeach()
  install(FILES ${SELVANE_PACKAGING_DIR}/icons/selvane.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  # The header's logo, from the program's resource folder <prefix>/share/selvane.
  install(FILES ${SELVANE_PACKAGING_DIR}/icons/selvane-256.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/selvane RENAME logo.png)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${SELVANE_PACKAGING_DIR}/debian/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # The manual pages are made from the programs' own --help, and the bash
  # completion from selvane-cli's, each time the program changes.
  set(selvane_man_cli ${PROJECT_BINARY_DIR}/packaging/selvane-cli.1)
  add_custom_command(OUTPUT ${selvane_man_cli}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:selvane-cli> -DNAME=selvane-cli
      -DVERSION=${PROJECT_VERSION} "-DSUMMARY=Selvane's jobs from the command line"
      "-DSEE_ALSO=selvane(1),ffmpeg(1),fpcalc(1)" -DCOMMANDS=ON -DOUT=${selvane_man_cli}
      -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS selvane-cli ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake VERBATIM)
  set(selvane_completion ${PROJECT_BINARY_DIR}/packaging/selvane-cli.bash)
  add_custom_command(OUTPUT ${selvane_completion}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:selvane-cli> -DOUT=${selvane_completion}
      -P ${PROJECT_SOURCE_DIR}/cmake/BashCompletion.cmake
    DEPENDS selvane-cli ${PROJECT_SOURCE_DIR}/cmake/BashCompletion.cmake VERBATIM)
  add_custom_target(selvane_completion ALL DEPENDS ${selvane_completion})
  install(FILES ${selvane_completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME selvane-cli)
  if(TARGET selvane)
    set(selvane_man_app ${PROJECT_BINARY_DIR}/packaging/selvane.1)
    add_custom_command(OUTPUT ${selvane_man_app}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:selvane> -DNAME=selvane -DVERSION=${PROJECT_VERSION}
        "-DSUMMARY=prepare a DJ's music collection: loudness, conversion, tags, tempo and key"
        "-DSEE_ALSO=selvane-cli(1),ffmpeg(1),fpcalc(1)" -DOUT=${selvane_man_app}
        -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      DEPENDS selvane ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake VERBATIM)
  endif()

  # Debian keeps the changelog and manual pages compressed, byte for byte
  # reproducible (-n); a package without a Debian revision is native and
  # names its changelog changelog.gz.
  find_program(SELVANE_GZIP gzip)
  if(SELVANE_GZIP)
    set(gzipped)
    set(pages "${PROJECT_BINARY_DIR}/packaging/selvane-cli.1")
    if(TARGET selvane)
      list(APPEND pages "${PROJECT_BINARY_DIR}/packaging/selvane.1")
    endif()
    foreach(source "${SELVANE_PACKAGING_DIR}/debian/changelog;changelog.gz;${CMAKE_INSTALL_DOCDIR}"
                   "${PROJECT_BINARY_DIR}/packaging/selvane-cli.1;selvane-cli.1.gz;${CMAKE_INSTALL_MANDIR}/man1"
                   "${PROJECT_BINARY_DIR}/packaging/selvane.1;selvane.1.gz;${CMAKE_INSTALL_MANDIR}/man1")
      list(GET source 0 file)
      list(GET source 1 name)
      list(GET source 2 destination)
      if(file MATCHES "\\.1$" AND NOT file IN_LIST pages)
        continue()
      endif()
      set(out ${PROJECT_BINARY_DIR}/packaging/${name})
      add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
        COMMAND ${SELVANE_GZIP} -9nc ${file} > ${out}
        DEPENDS ${file} VERBATIM)
      list(APPEND gzipped ${out})
      install(FILES ${out} DESTINATION ${destination})
    endforeach()
    add_custom_target(selvane_packaging_files ALL DEPENDS ${gzipped})
  endif()

  set(CPACK_GENERATOR "DEB")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_NAME "selvane")
  set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SELVANE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SELVANE_WEBSITE_URL}")
  # The synopsis line comes from CPACK_PACKAGE_DESCRIPTION_SUMMARY.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Selvane measures and normalises loudness (EBU R 128), converts between\n"
    "audio formats, edits tags and cover art, detects tempo and key and looks\n"
    "tracks up in online music databases. It comes as a desktop program and as\n"
    "the command line tool selvane-cli.")
  string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Programs it runs rather than links: ffmpeg always; fpcalc for fingerprints
  # and PortAudio, loaded at run time, for playback. Qt SQL loads its SQLite
  # driver, which keeps the library index, as a plugin.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, libqt6sql6-sqlite")
  # Fonts with the emoji and CJK characters of file names DJs have; without
  # them a fresh desktop shows those names as boxes.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libchromaprint-tools, libportaudio2, qt6-translations-l10n, fonts-noto-color-emoji, fonts-noto-cjk")
endif()

include(CPack)
