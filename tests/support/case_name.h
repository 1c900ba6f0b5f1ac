#pragma once
// Names of parameterised test cases, made from each case's own description,
// so that ctest and --gtest_filter show words that stay from build to build.

#include <string>
#include <string_view>

namespace plotwell::test {

// The description in lower camel case, letters and digits only:
// "numbers shared by all photos" -> "numbersSharedByAllPhotos".
std::string case_name(std::string_view description);

} // namespace plotwell::test
