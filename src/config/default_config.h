#pragma once
// The configuration written at the first start in a site folder.

#include "config/json_document.h"

namespace plotwell {

// Twelve typical rooms, all switched off, every locator with the placeholder
// prefix X (the prefix sync replaces it by the site prefix).
Json default_configuration();

} // namespace plotwell
