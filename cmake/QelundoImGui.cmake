# qelundo-imgui: the Dear ImGui tools (target qelundo::imgui).
#
# Always a static library, whatever QELUNDO_SHARED says: Debian's ImGui is a
# static archive with one global context per linked copy, so a shared
# qelundo-imgui would either carry a second ImGui whose context the host
# never sets, or depend on the host exporting ImGui's symbols. Linked
# statically, the tools call the one ImGui that the host links (through this
# target's interface). The core libraries stay as QELUNDO_SHARED says.
set(QELUNDO_IMGUI_HEADERS
    include/qelundo/imgui/EditTracker.h
    include/qelundo/imgui/History.h
    include/qelundo/imgui/Outcome.h
    include/qelundo/imgui/UndoTools.h
    include/qelundo/imgui/ValueEditAction.h
    include/qelundo/imgui/qelundoimgui.h)
add_library(qelundo-imgui STATIC
    ${QELUNDO_IMGUI_HEADERS}
    src/imgui/EditTracker.cpp
    src/imgui/Outcome.cpp
    src/imgui/Text.cpp
    src/imgui/Text.h
    src/imgui/UndoTools.cpp)
add_library(qelundo::imgui ALIAS qelundo-imgui)
qelundo_configure_library(qelundo-imgui QELUNDO_IMGUI)
set_target_properties(qelundo-imgui PROPERTIES EXPORT_NAME imgui)
target_link_libraries(qelundo-imgui PUBLIC qelundo PkgConfig::qelundo_imgui)
