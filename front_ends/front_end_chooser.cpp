#include "front_ends/front_end_chooser.h"

#include <utility>

namespace front_ends {

bool FrontEndChooser::open_display() {
  if (chosen_ != nullptr) {
    return true;
  }
  display_lost_ = false;
  failures_.clear();
  for (machine::FrontEnd* candidate : candidates_) {
    tried_.push_back(candidate);
    if (candidate->open_display()) {
      chosen_ = candidate;
      return true;
    }
    if (std::string why = candidate->failure(); !why.empty()) {
      failures_.push_back(std::move(why));
    }
  }
  return false;
}

void FrontEndChooser::close_display() {
  // Each candidate that was asked to open is told to close, as its contract
  // has it, last tried first.
  for (auto it = tried_.rbegin(); it != tried_.rend(); ++it) {
    (*it)->close_display();
  }
  display_lost_ = chosen_ != nullptr && chosen_->display_lost();
  if (chosen_ != nullptr) {
    if (std::string why = chosen_->failure(); !why.empty()) {
      failures_.push_back(std::move(why));
    }
  }
  tried_.clear();
  chosen_ = nullptr;
}

}  // namespace front_ends
