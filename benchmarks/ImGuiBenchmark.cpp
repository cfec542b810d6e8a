// The ImGui tools' cost per frame, in an ImGui context without a window:
// the history panel at 10, 1,000 and 100,000 steps (ImGuiListClipper draws
// the visible rows only, so the cost stays flat; the frame after a change
// adds one pass over the list), and the edit helper while
// a slider is dragged (UndoTools::Edit against the bare ImGui::SliderFloat).
// Each frame is a whole ImGui frame (NewFrame ... Render); the empty frame
// is the floor that both sit on.
//
//   qelundo-imgui-benchmark [Google Benchmark flags]
#include "Increment.h"

#include <qelundo/imgui/UndoTools.h>

#include <benchmark/benchmark.h>

#include <imgui.h>

#include <map>
#include <memory>

namespace {

// A context with a built font atlas and a display, as a backend leaves it.
class Context {
public:
    Context()
        : mContext(ImGui::CreateContext())
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 720);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context() { ImGui::DestroyContext(mContext); }

    template <class Draw>
    void Frame(Draw&& inDraw)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 700));
        ImGui::Begin("Window");
        inDraw();
        ImGui::End();
        ImGui::Render();
    }

private:
    ImGuiContext* mContext;
};

// Histories are filled once per size and kept: a post walks the kept steps
// (their viability), so filling 100,000 steps takes seconds.
qelundo::imgui::HistoryPtr FilledHistory(int inSteps, int& ioValue)
{
    qelundo::imgui::HistoryPtr history(new qelundo::imgui::History);
    for (int i = 0; i < inSteps; ++i)
        history->PostAction(
            new qelundo::bench::Increment(ioValue, qelcore::utility::UTF8ToUTF16("Increment")));
    history->GotoLevel(inSteps / 2); // half undone: dimmed rows below the current one
    return history;
}

void EmptyFrame(benchmark::State& ioState)
{
    Context context;
    for (auto _ : ioState)
        context.Frame([] {});
}
BENCHMARK(EmptyFrame);

void HistoryPanelFrame(benchmark::State& ioState)
{
    static int value = 0;
    static std::map<int, qelundo::imgui::HistoryPtr> filled;
    const auto steps = static_cast<int>(ioState.range(0));
    qelundo::imgui::HistoryPtr& history = filled[steps];
    if (!history)
        history = FilledHistory(steps, value);
    Context context;
    qelundo::imgui::UndoTools tools(history);
    context.Frame([&] { tools.HistoryList("history"); }); // the one pass after a change
    for (auto _ : ioState)
        context.Frame([&] { tools.HistoryList("history"); });
    ioState.counters["steps"] = steps;
}
BENCHMARK(HistoryPanelFrame)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The frame after a change of the history: the panel reads the list once
// (where the history stands, the saved row) before it draws.
void HistoryPanelFrameAfterChange(benchmark::State& ioState)
{
    static int value = 0;
    static std::map<int, qelundo::imgui::HistoryPtr> filled;
    const auto steps = static_cast<int>(ioState.range(0));
    qelundo::imgui::HistoryPtr& history = filled[steps];
    if (!history)
        history = FilledHistory(steps, value);
    Context context;
    qelundo::imgui::UndoTools tools(history);
    for (auto _ : ioState) {
        history->Touch();
        context.Frame([&] { tools.HistoryList("history"); });
    }
    ioState.counters["steps"] = steps;
}
BENCHMARK(HistoryPanelFrameAfterChange)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

// A slider held by the mouse, moved one pixel per frame, back and forth.
template <bool kTracked>
void SliderDragFrame(benchmark::State& ioState)
{
    Context context;
    qelundo::imgui::UndoTools tools(qelundo::imgui::HistoryPtr(new qelundo::imgui::History));
    float size = 0.5f;
    ImVec2 centre;
    const auto draw = [&] {
        if constexpr (kTracked) {
            tools.Edit(
                "Size", size,
                [](float& ioSize) { return ImGui::SliderFloat("Size", &ioSize, 0.0f, 1.0f); },
                [&size](const float& inSize) { size = inSize; });
        } else {
            ImGui::SliderFloat("Size", &size, 0.0f, 1.0f);
        }
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        centre = ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    };
    ImGuiIO& io = ImGui::GetIO();
    context.Frame(draw);
    io.MousePos = centre;
    context.Frame(draw);
    io.MouseDown[0] = true;
    context.Frame(draw);
    float offset = 0;
    float direction = 1;
    for (auto _ : ioState) {
        offset += direction;
        if (offset > 50 || offset < -50)
            direction = -direction;
        io.MousePos = ImVec2(centre.x + offset, centre.y);
        context.Frame(draw);
    }
    io.MouseDown[0] = false;
    context.Frame(draw);
    if (kTracked && tools.GetHistory()->size() != 1)
        ioState.SkipWithError("the drag was not one step");
}
BENCHMARK_TEMPLATE(SliderDragFrame, false)->Name("SliderDragFrame/bare");
BENCHMARK_TEMPLATE(SliderDragFrame, true)->Name("SliderDragFrame/edit-helper");

} // namespace

BENCHMARK_MAIN();
