// The study page's code and styles, embedded at build time (generated study_page_assets.cpp).
#pragma once

#include <string_view>

namespace consol1d::study {

extern const std::string_view kStudyJs, kStudyCss;

}  // namespace consol1d::study
