#pragma once
// The public root certificate authorities of Debian's ca-certificates
// package, embedded when the program is built.
#include <string_view>

namespace update_kit::shipped {
extern const std::string_view kRootCertificatesPem;
}
