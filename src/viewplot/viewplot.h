// Plot selection: test type, criteria, the list of sessions, the detail
// window and the vertical scale.
#pragma once

#include <cstdint>
#include <string>

void ViewPlots();
void SelectPlotCriteria(int& proceed, std::string& testCode, std::int32_t& beginDate, std::int32_t& endDate,
                        std::string& fileCode, std::string& description);
