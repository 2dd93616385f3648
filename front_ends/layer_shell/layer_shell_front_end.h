// The picture on every output of a Wayland compositor, through its layer
// shell: above everything as a screen saver, or below every window as a
// wallpaper.
//
// Each output gets a surface of its own in the layer, over the whole output,
// with the picture placed as chosen (the output's largest centred 4:3
// rectangle by default, black around it), in shared-memory buffers the program draws itself (no GPU
// is needed), of the output's own pixels: at a scale that is not whole, shown through
// wp_viewporter, at the scale wp_fractional_scale_v1 prefers where the compositor has it, else at
// the mode's size. Outputs that appear later get one too; one that goes takes its surface and
// buffers with it. Where outputs are named, only those get one, as their names come (wl_output's
// name, or xdg-output's where wl_output is older than version 4, as in
// sway 1.7); one named later, or coming back, gets its picture then.
//
// The program keeps its own pace, 70.086 frames a second whatever is shown;
// an output is drawn only when the compositor has asked for its next frame,
// so one it does not show (off, or covered) costs nothing, and as soon as it
// asks, with the frame the emulated adapter shows at that moment: each
// output at its own rate, up to the program's. No key is read:
// the surfaces never take the keyboard, and SIGTERM or SIGHUP is the way to
// end. Nothing asks the compositor to hold its idle timer off.
//
// A compositor without a layer shell cannot show it: open_display says so
// in one line and fails; so it does for one that has not answered within
// 5 s (a socket nobody serves, a stopped compositor). A compositor that
// goes away under it (killed), or stops answering for 10 s, ends the run as
// a lost display.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/front_end.h"
#include "machine/refresh_clock.h"
#include "picture/picture_geometry.h"

namespace front_ends::layer_shell {

enum class Layer {
  overlay,  // above every window, fullscreen ones too: a screen saver
  bottom,   // above the desktop's own background, below every window
            // and panel, taking no input: a wallpaper
};

// Which outputs get the picture, by name (every output where empty), and
// how it fills each.
struct OutputChoice {
  std::vector<std::string> names;
  picture::Placement placement = picture::Placement::fit;
};

// The names of the compositor's outputs now (WAYLAND_DISPLAY's), for a
// command line to be checked against before anything is shown; none where
// that cannot be told: no compositor answers, or it names no output.
std::optional<std::vector<std::string>> output_names();

class LayerShellFrontEnd final : public machine::FrontEnd {
 public:
  explicit LayerShellFrontEnd(Layer layer, machine::Pace pace = machine::Pace::full,
                              OutputChoice choice = {});
  ~LayerShellFrontEnd() override;

  bool open_display() override;
  bool refresh(const machine::FrameView& view, machine::KeyboardController& keyboard) override;
  void close_display() override;
  [[nodiscard]] bool display_lost() const override;
  [[nodiscard]] std::string failure() const override;

 private:
  friend std::optional<std::vector<std::string>> output_names();
  // The compositor's connection, its outputs and their surfaces, kept out
  // of this header.
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

// Whether the compositor on WAYLAND_DISPLAY is KWin with Plasma's desktop
// shell (it offers org_kde_plasma_shell): there the desktop's own wallpaper
// lies above any background layer, and its icons would lie beneath one
// drawn above it, so a wallpaper belongs in Plasma's wallpaper settings.
// False where no compositor answers.
bool compositor_has_plasma_shell();

}  // namespace front_ends::layer_shell
