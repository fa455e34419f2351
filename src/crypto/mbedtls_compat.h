#pragma once

// mbedTLS 3 hides struct members behind MBEDTLS_PRIVATE(name); 2.28 has neither the macro nor
// the hiding. Include this wherever a member of an mbedTLS struct is reached by name; it pulls in
// the header that defines the macro on 3.x first, so the order of includes does not matter.

#include <mbedtls/version.h>

#if MBEDTLS_VERSION_MAJOR >= 3
#include <mbedtls/private_access.h>
#endif

#ifndef MBEDTLS_PRIVATE
#define MBEDTLS_PRIVATE(member) member
#endif
