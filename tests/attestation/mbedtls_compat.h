#pragma once

// mbedTLS 3 hides struct members behind MBEDTLS_PRIVATE(name); 2.28 has neither the macro nor
// the hiding. Include this after the mbedTLS headers that declare the structs.
#include <mbedtls/ecp.h>
#include <mbedtls/version.h>

#ifndef MBEDTLS_PRIVATE
#define MBEDTLS_PRIVATE(member) member
#endif
