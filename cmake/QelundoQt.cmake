# qelundo-qt: the Qt 6 integration (target qelundo::qt), and its German
# translation when Qt's lrelease is found.
set(QELUNDO_QT_HEADERS
    include/qelundo/qt/Export.h
    include/qelundo/qt/History.h
    include/qelundo/qt/HistoryGroup.h
    include/qelundo/qt/HistoryModel.h
    include/qelundo/qt/HistoryView.h
    include/qelundo/qt/LinkedHistories.h
    include/qelundo/qt/QtLocalizer.h
    include/qelundo/qt/QtStrings.h
    include/qelundo/qt/qelundoqt.h)
add_library(qelundo-qt ${QELUNDO_LIBRARY_TYPE}
    ${QELUNDO_QT_HEADERS}
    src/qt/History.cpp
    src/qt/HistoryGroup.cpp
    src/qt/HistoryModel.cpp
    src/qt/HistoryView.cpp
    src/qt/LanguageWatcher.cpp
    src/qt/LanguageWatcher.h
    src/qt/LinkedHistories.cpp
    src/qt/MenuAction.h
    src/qt/QtLocalizer.cpp
    src/qt/Strings.h)
add_library(qelundo::qt ALIAS qelundo-qt)
qelundo_configure_library(qelundo-qt QELUNDO_QT)
set_target_properties(qelundo-qt PROPERTIES AUTOMOC ON EXPORT_NAME qt)
target_link_libraries(qelundo-qt PUBLIC qelundo Qt6::Widgets)
target_compile_definitions(qelundo-qt PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII)

find_program(QELUNDO_LRELEASE NAMES lrelease lrelease-qt6
    HINTS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS} /usr/lib/qt6/bin)
# qelundo_add_translation(<target> <ts file>...): builds each .ts into a .qm
# beside the target's binary (and in the build tree's translations folder).
function(qelundo_add_translations target)
    if(NOT QELUNDO_LRELEASE)
        return()
    endif()
    set(outputs)
    foreach(ts IN LISTS ARGN)
        get_filename_component(name ${ts} NAME_WE)
        set(qm ${PROJECT_BINARY_DIR}/translations/${name}.qm)
        add_custom_command(OUTPUT ${qm}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/translations
            COMMAND ${QELUNDO_LRELEASE} -silent ${ts} -qm ${qm}
            DEPENDS ${ts} VERBATIM)
        list(APPEND outputs ${qm})
    endforeach()
    add_custom_target(${target}-translations ALL DEPENDS ${outputs})
    add_dependencies(${target} ${target}-translations)
endfunction()
qelundo_add_translations(qelundo-qt ${PROJECT_SOURCE_DIR}/translations/qelundo_de.ts)
