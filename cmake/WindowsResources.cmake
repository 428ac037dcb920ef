# Windows resources of a program: the application manifest (UTF-8 as the narrow code page,
# per-monitor DPI awareness, asInvoker, and for windowed programs the common controls 6), the
# version information and, when asked, the program's icon (made by packaging/windows/make-icon.py).
#
#   kvtt_windows_resources(TARGET DESCRIPTION_EN text DESCRIPTION_ZH text [ICON] [WINDOWED] [STRIPPED])
# STRIPPED: linked without symbols and debugging information, and without unused sections (the
# programs that are shipped).

set(KVTT_WINDOWS_PACKAGING ${CMAKE_CURRENT_LIST_DIR}/../packaging/windows)

function(kvtt_windows_resources target)
  cmake_parse_arguments(arg "ICON;WINDOWED;STRIPPED" "DESCRIPTION_EN;DESCRIPTION_ZH" "" ${ARGN})
  if(arg_STRIPPED)
    target_link_options(${target} PRIVATE -s -Wl,--gc-sections)
  endif()
  set(KVTT_RC_NAME ${target})
  set(KVTT_RC_FILE ${target}.exe)
  set(KVTT_RC_DESCRIPTION_EN "${arg_DESCRIPTION_EN}")
  set(KVTT_RC_DESCRIPTION_ZH "${arg_DESCRIPTION_ZH}")
  string(REPLACE "." ";" parts "${PROJECT_VERSION}.0.0.0")
  list(SUBLIST parts 0 4 parts)
  list(JOIN parts "." KVTT_RC_VERSION_DOTS)
  list(JOIN parts "," KVTT_RC_VERSION_COMMAS)
  set(KVTT_RC_COMMON_CONTROLS "")
  if(arg_WINDOWED)
    string(CONCAT KVTT_RC_COMMON_CONTROLS
      "\n  <dependency>\n    <dependentAssembly>\n"
      "      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""
      " processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>\n"
      "    </dependentAssembly>\n  </dependency>")
  endif()
  set(out ${CMAKE_BINARY_DIR}/windows-resources/${target})
  set(KVTT_RC_MANIFEST ${out}/${target}.manifest)
  configure_file(${KVTT_WINDOWS_PACKAGING}/program.manifest.in ${KVTT_RC_MANIFEST} @ONLY)
  set(KVTT_RC_ICON "")
  set(KVTT_RC_ICON_LINE "")
  set(depends ${KVTT_RC_MANIFEST})
  if(arg_ICON)
    set(icon ${CMAKE_BINARY_DIR}/windows-resources/kvttools.ico)
    if(NOT TARGET kvtt_windows_icon)
      find_program(KVTT_PYTHON3_FOR_ICON python3 REQUIRED)
      add_custom_command(OUTPUT ${icon}
        COMMAND ${KVTT_PYTHON3_FOR_ICON} ${KVTT_WINDOWS_PACKAGING}/make-icon.py ${icon}
        DEPENDS ${KVTT_WINDOWS_PACKAGING}/make-icon.py
        COMMENT "Drawing the program's icon")
      add_custom_target(kvtt_windows_icon DEPENDS ${icon})
    endif()
    set(KVTT_RC_ICON "1 ICON \"${icon}\"")
    set(KVTT_RC_ICON_LINE "its icon, ")
    list(APPEND depends ${icon})
    add_dependencies(${target} kvtt_windows_icon)
  endif()
  configure_file(${KVTT_WINDOWS_PACKAGING}/program.rc.in ${out}/${target}.rc @ONLY)
  set_source_files_properties(${out}/${target}.rc PROPERTIES OBJECT_DEPENDS "${depends}")
  target_sources(${target} PRIVATE ${out}/${target}.rc)
endfunction()
