// The scene editor: qelundo's ImGui tools in a GLFW window drawn with
// OpenGL 3.
//
//   qelundo-imgui-editor                    the editor, on the desktop
//   qelundo-imgui-editor --screenshot FILE  a scripted session, then the
//                                           window written as a PNG
#include "Player.h"
#include "SceneEditor.h"

#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Reads the frame just drawn (before the buffers are swapped) and writes it.
bool WritePng(const std::string& inFile, int inWidth, int inHeight)
{
    // Four bytes go to each RGBA pixel, so 1280 by 720 needs 3,686,400 bytes. The cast comes first
    // so that the whole product is computed as std::size_t and not as int.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(inWidth) * inHeight * 4);
    // Rows are read without padding, which matches the stride of inWidth * 4 passed to the PNG
    // writer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, inWidth, inHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // OpenGL's rows go upwards, the PNG's downwards.
    stbi_flip_vertically_on_write(1);
    return stbi_write_png(inFile.c_str(), inWidth, inHeight, 4, pixels.data(), inWidth * 4) != 0;
}

// Takes its step count, level and saved state from the first document, whichever one is in front;
// the failure count is the whole editor's.
void Report(scene::Editor& ioEditor, const std::string& inFile)
{
    qelundo::imgui::UndoTools& tools = ioEditor.At(0).Tools();
    const auto& history = *tools.GetHistory();
    std::printf("wrote %s: %llu steps, level %llu, %s, %zu failures\n", inFile.c_str(),
        static_cast<unsigned long long>(history.size()),
        static_cast<unsigned long long>(history.GetLevel()),
        tools.IsModified() ? "modified" : "saved", ioEditor.Failures().size());
}

} // namespace

int main(int argc, char** argv)
{
    std::string screenshot;
    // Stops one short of the end so that argv[i + 1] is an argument: a trailing --screenshot
    // without a file is ignored and the editor opens as usual. If the option is repeated, the last
    // file wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0)
            screenshot = argv[i + 1];

    if (!glfwInit()) {
        std::fprintf(stderr, "qelundo-imgui-editor: no display (GLFW could not start)\n");
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_RESIZABLE, screenshot.empty() ? GLFW_TRUE : GLFW_FALSE);
    GLFWwindow* window
        = glfwCreateWindow(kWidth, kHeight, "qelundo scene editor", nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "qelundo-imgui-editor: no OpenGL 3.3 window\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(screenshot.empty() ? 1 : 0);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Without an ini file no window layout is loaded or saved, so a run does not depend on an
    // earlier one.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsLight();
    ImGui::GetStyle().FrameRounding = 3.0f;
    // GLFW's input callbacks are installed only for interactive use; otherwise real key and button
    // events would mix with those the player feeds in.
    ImGui_ImplGlfw_InitForOpenGL(window, screenshot.empty());
    ImGui_ImplOpenGL3_Init("#version 330");

    int status = 0;
    {
        // This inner scope destroys the editor and the player before the ImGui context and the
        // window go.
        scene::Editor editor;
        scene::Player player;
        if (!screenshot.empty())
            scene::ScriptSession(editor, player);
        while (!glfwWindowShouldClose(window) && !editor.QuitAsked()) {
            // An idle editor sleeps until an event or for 0.1 s, so it still redraws about ten
            // times a second. A scripted session must not wait, as no real events drive it.
            if (screenshot.empty())
                glfwWaitEventsTimeout(0.1);
            else
                glfwPollEvents();
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            if (!screenshot.empty()) {
                ImGuiIO& io = ImGui::GetIO();
                // The backend's NewFrame has just set these values from the clock and the window.
                // They are overwritten before ImGui::NewFrame reads them, so the script runs in
                // fixed steps of 1/60 s at a fixed size.
                io.DeltaTime = 1.0f / 60.0f;
                io.DisplaySize = ImVec2(kWidth, kHeight);
                io.DisplayFramebufferScale = ImVec2(1, 1);
                player.Apply(io);
            }
            ImGui::NewFrame();
            editor.Frame();
            ImGui::Render();
            int width = 0;
            int height = 0;
            // The framebuffer can be larger than the window on high-density screens, so the
            // viewport and the PNG use its size.
            glfwGetFramebufferSize(window, &width, &height);
            glViewport(0, 0, width, height);
            glClearColor(0.82f, 0.84f, 0.86f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            // Tested after rendering, so the picture includes the script's last frame, and before
            // the swap, after which the back buffer's content is undefined.
            if (!screenshot.empty() && player.Done()) {
                if (WritePng(screenshot, width, height)) {
                    Report(editor, screenshot);
                } else {
                    std::fprintf(
                        stderr, "qelundo-imgui-editor: could not write %s\n", screenshot.c_str());
                    status = 1;
                }
                break;
            }
            glfwSwapBuffers(window);
        }
    }

    // The renderer goes first because it frees its objects in the OpenGL context, which is
    // destroyed with the window.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return status;
}
