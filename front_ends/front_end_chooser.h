// The display a run uses, chosen once when the program sets its display
// mode: the first of the candidates, in order, that can show mode 13h. If
// none can, the mode set fails as it would with any one of them. What each
// candidate said of its failure (machine::FrontEnd::failure) is kept, in
// order, for the program to print once the run is over.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "machine/front_end.h"

namespace front_ends {

class FrontEndChooser final : public machine::FrontEnd {
 public:
  FrontEndChooser(std::initializer_list<machine::FrontEnd*> candidates) : candidates_(candidates) {}
  explicit FrontEndChooser(std::vector<machine::FrontEnd*> candidates)
      : candidates_(std::move(candidates)) {}

  bool open_display() override;
  bool refresh(const machine::FrameView& view, machine::KeyboardController& keyboard) override {
    return chosen_->refresh(view, keyboard);
  }
  void close_display() override;
  [[nodiscard]] bool display_lost() const override { return display_lost_; }
  // The last of failures(), or empty.
  [[nodiscard]] std::string failure() const override {
    return failures_.empty() ? std::string() : failures_.back();
  }
  // Each line a candidate had to say: those that could not open, in the
  // order they were tried, then the chosen one's after its close.
  [[nodiscard]] const std::vector<std::string>& failures() const { return failures_; }

  // The candidate that opened, or null.
  [[nodiscard]] machine::FrontEnd* chosen() const { return chosen_; }

 private:
  std::vector<machine::FrontEnd*> candidates_;
  std::vector<machine::FrontEnd*> tried_;
  machine::FrontEnd* chosen_ = nullptr;
  bool display_lost_ = false;  // the chosen one's, kept past its close
  std::vector<std::string> failures_;
};

}  // namespace front_ends
