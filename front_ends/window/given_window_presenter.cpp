// Someone else's window as a presenter: the drawing is another presenter's;
// what is the window's owner's is followed here and given back at the end.
#include "front_ends/window/display_server.h"
#include "front_ends/window/given_window.h"
#include "front_ends/window/presenter.h"

namespace front_ends::window {

namespace {

class GivenWindowPresenter final : public Presenter {
 public:
  GivenWindowPresenter(SDL_Window* window, std::unique_ptr<Presenter> drawing)
      : window_(window), drawing_(std::move(drawing)) {}
  ~GivenWindowPresenter() override {
    // What drew in it goes first, so that nothing is drawn after the
    // window is cleared.
    drawing_.reset();
    if (!GivenWindowWatch::window_gone()) {
      give_given_window_back(window_);
    }
  }
  GivenWindowPresenter(const GivenWindowPresenter&) = delete;
  GivenWindowPresenter& operator=(const GivenWindowPresenter&) = delete;

  bool draw(const machine::FrameView& view) override { return drawing_->draw(view); }
  void present() override { drawing_->present(); }
  void window_changed(WindowChange change) override { drawing_->window_changed(change); }

 private:
  SDL_Window* window_;
  std::unique_ptr<Presenter> drawing_;
};

}  // namespace

std::unique_ptr<Presenter> make_given_window_presenter(SDL_Window* window,
                                                       std::unique_ptr<Presenter> drawing) {
  if (drawing == nullptr) {
    return nullptr;
  }
  follow_given_window(window);
  return std::make_unique<GivenWindowPresenter>(window, std::move(drawing));
}

}  // namespace front_ends::window
