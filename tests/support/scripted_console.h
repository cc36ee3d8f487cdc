// A console for tests of the panel's loop: it plays a script of events and
// keeps every screen shown, then closes once the script has run out.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "common/console_grid.h"

class ScriptedConsole : public vok::Console {
  public:
    explicit ScriptedConsole(std::vector<vok::ConsoleEvent> script) : script_(std::move(script)) {}
    void show(const vok::ConsoleGrid& grid) override { screens.push_back(grid); }
    vok::ConsoleEvent nextEvent() override {
        if (next_ == script_.size()) return vok::ConsoleEvent::keyPress(vok::ConsoleKey::Close);
        return script_[next_++];
    }
    std::vector<vok::ConsoleGrid> screens;

  private:
    std::vector<vok::ConsoleEvent> script_;
    std::size_t next_ = 0;
};
