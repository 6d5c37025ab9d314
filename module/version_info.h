// Version texts of the module and its back ends, and the information text
// published as import_info_str.
#pragma once

#include <string>

// The module's version, published as import_version.
extern const char* const kModuleVersion;  // "0.10.1"
// Version of the FFT plan wrapper.
extern const char* const kFftWrapperVersion;  // "b50069"

// Input: none. Output: the interpreter ABI tag the module was built for
// (e.g. "cpython-311-x86_64-linux-gnu"), fixed at build time.
const std::string& get_build_arch();

// Input: none. Output: the TLS library version text fixed at build time.
std::string get_ssl_version();

// Input: none. Output: the IPP library's name, a space and its version text,
// as ippGetLibVersion reports them.
std::string ipp_version_text();

// Input: none. Output: "Intel IPP <ipp_version_text> (precision 32b)".
std::string ipp_single_info();

// Input: none. Output: "Intel IPP <ipp_version_text> (precision 64b)".
std::string ipp_double_info();

// Input: the texts to insert. Output: the JSON information text (18 lines, no
// trailing line feed). The texts are inserted unescaped, so they must hold no
// double quote and no backslash.
std::string build_info_text(const std::string& fft_wrapper_version, const std::string& single_info,
                            const std::string& double_info, const std::string& ssl_version,
                            const std::string& build_arch, const std::string& module_version);

// Input: none. Output: build_info_text with this build's texts.
std::string info_text();
