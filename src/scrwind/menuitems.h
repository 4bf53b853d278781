// The menu selector over a list of any length (entry 0 unused), for lists
// that may outgrow the 200 lines of TextLines (the subject list). The
// window is sized from the first `visible` items, as MenuSelect sizes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

void MenuSelectItems(int top, int& col, int frameFg, int frameBg, int itemFg, int itemBg,
                     const std::vector<std::string>& items, int visible, std::string_view windowText, int& result);
