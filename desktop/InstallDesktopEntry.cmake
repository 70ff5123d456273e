# Runs at install time, so that the desktop entry names the program where
# `cmake --install --prefix PREFIX` puts it: writes the entry from its template
# and installs it like any other file (DESTDIR and the install manifest apply).
#
# Expects: desktop_template, desktop_work_dir, desktop_program (the program's
# path, under the prefix unless absolute) and desktop_applications_dir (under the prefix).

function(install_desktop_entry)
    set(program "${desktop_program}")
    cmake_path(ABSOLUTE_PATH program BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE)
    if(NOT IS_ABSOLUTE "${program}")
        message(FATAL_ERROR "The install prefix must be an absolute path, not \"${CMAKE_INSTALL_PREFIX}\"")
    endif()
    if(program MATCHES "[\r\n\t]")
        message(FATAL_ERROR "A desktop entry cannot name a program whose path holds a line break or a tab: \"${program}\"")
    endif()

    # Exec: the path in double quotes, where ", `, $ and \ are escaped with a
    # backslash; then, as in every string value, each backslash is doubled
    # once more, and % is doubled so that it is no field code.
    set(quoted "${program}")
    string(REPLACE "\\" "\\\\" quoted "${quoted}")
    string(REPLACE "\"" "\\\"" quoted "${quoted}")
    string(REPLACE "`" "\\`" quoted "${quoted}")
    string(REPLACE "$" "\\$" quoted "${quoted}")
    string(REPLACE "\\" "\\\\" quoted "${quoted}")
    string(REPLACE "%" "%%" quoted "${quoted}")
    set(DESKTOP_EXEC "\"${quoted}\"")
    # TryExec is a plain string value: only its backslashes are escaped.
    string(REPLACE "\\" "\\\\" DESKTOP_TRYEXEC "${program}")

    configure_file("${desktop_template}" "${desktop_work_dir}/qingwu-sites.desktop" @ONLY)
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${desktop_applications_dir}" TYPE FILE
         FILES "${desktop_work_dir}/qingwu-sites.desktop")
endfunction()

install_desktop_entry()
