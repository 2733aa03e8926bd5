#pragma once
// A view that calls Dear ImGui itself: the lint must refuse it.
#include <imgui.h>

inline void planted_view() { ImGui::NewLine(); }
