# qelundo-wx: the wxWidgets 3.2 integration (target qelundo::wx), and its
# German catalogue when gettext's msgfmt is found.
set(QELUNDO_WX_HEADERS
    include/qelundo/wx/Export.h
    include/qelundo/wx/History.h
    include/qelundo/wx/HistoryEvent.h
    include/qelundo/wx/HistoryGroup.h
    include/qelundo/wx/HistoryListCtrl.h
    include/qelundo/wx/WxLocalizer.h
    include/qelundo/wx/qelundowx.h)
add_library(qelundo-wx ${QELUNDO_LIBRARY_TYPE}
    ${QELUNDO_WX_HEADERS}
    src/wx/EditCommands.cpp
    src/wx/EditCommands.h
    src/wx/History.cpp
    src/wx/HistoryEvent.cpp
    src/wx/HistoryGroup.cpp
    src/wx/HistoryListCtrl.cpp
    src/wx/HistoryRows.cpp
    src/wx/HistoryRows.h
    src/wx/Listener.h
    src/wx/Strings.h
    src/wx/WxLocalizer.cpp)
add_library(qelundo::wx ALIAS qelundo-wx)
qelundo_configure_library(qelundo-wx QELUNDO_WX)
set_target_properties(qelundo-wx PROPERTIES EXPORT_NAME wx)
target_link_libraries(qelundo-wx PUBLIC qelundo qelundo::wxWidgets)

find_program(QELUNDO_MSGFMT msgfmt)
# qelundo_add_catalogs(<target> <domain> <po file>...): builds each
# <language>.po into translations/<language>/LC_MESSAGES/<domain>.mo in the
# build tree, where wxFileTranslationsLoader finds it.
function(qelundo_add_catalogs target domain)
    if(NOT QELUNDO_MSGFMT)
        return()
    endif()
    set(outputs)
    foreach(po IN LISTS ARGN)
        get_filename_component(language ${po} NAME_WE)
        set(dir ${PROJECT_BINARY_DIR}/translations/${language}/LC_MESSAGES)
        set(mo ${dir}/${domain}.mo)
        add_custom_command(OUTPUT ${mo}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
            COMMAND ${QELUNDO_MSGFMT} --check -o ${mo} ${po}
            DEPENDS ${po} VERBATIM)
        list(APPEND outputs ${mo})
    endforeach()
    add_custom_target(${target}-catalogs ALL DEPENDS ${outputs})
    add_dependencies(${target} ${target}-catalogs)
endfunction()
qelundo_add_catalogs(qelundo-wx qelundo ${PROJECT_SOURCE_DIR}/translations/wx/de.po)
