// The overview's chart: submissions per hour over the last 48 hours as an inline SVG bar chart,
// drawn on the server (the pages run no script) and styled by the admin stylesheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store.h"

inline constexpr int kChartHours = 48;

std::string chart_since(int64_t now);
/* The time text of the start of the first hour the chart shows, for a chart drawn at now
   (seconds since 1970): the current hour and the 47 before it. */
std::string hour_chart_svg(const std::vector<HourCount>& hours, int64_t now, uint64_t* total);
/* The chart's SVG element for the counts hours holds (the store's, since chart_since(now));
   hours outside the 48 are left out. *total receives the submissions the chart shows. */
