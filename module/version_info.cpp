/*
 * Builds the version constants and the JSON information text published as import_info_str.
 * info_text gathers the FFT wrapper version, two IPP descriptions, the TLS text, the ABI tag and
 * the module version, and build_info_text writes them into a fixed layout with an ostringstream.
 * The IPP descriptions query the linked library on every call, while the other texts are fixed at
 * build time. SDK_BUILD_ARCH must come from the build, otherwise compilation stops.
 */
#include "module/version_info.h"

#include <ipp.h>

#include <sstream>

#ifndef SDK_BUILD_ARCH
#error "SDK_BUILD_ARCH (the interpreter ABI tag) must be defined by the build"
#endif

const char* const kModuleVersion = "0.10.1";
const char* const kFftWrapperVersion = "b50069";

namespace {

// Initialised once at load from the build macro; get_build_arch returns a reference to this
// string, not a copy.
const std::string build_arch_text = SDK_BUILD_ARCH;

std::string ipp_info(int precision_bits) {
    // For precision 32 the result is "Intel IPP " followed by the library name and version and
    // then " (precision 32b)"; the 64-bit text differs only in that number.
    return "Intel IPP " + ipp_version_text() + " (precision " + std::to_string(precision_bits) + "b)";
}

}  // namespace

const std::string& get_build_arch() { return build_arch_text; }

std::string get_ssl_version() { return "OpenSSL 3.4.1 11 Feb 2025"; }

std::string ipp_version_text() {
    // ippGetLibVersion returns a pointer to the library's own record, whose Name and Version are C
    // strings joined here with one space.
    const IppLibraryVersion* version = ippGetLibVersion();
    return std::string(version->Name) + " " + version->Version;
}

std::string ipp_single_info() { return ipp_info(32); }

std::string ipp_double_info() { return ipp_info(64); }

std::string build_info_text(const std::string& fft_wrapper_version, const std::string& single_info,
                            const std::string& double_info, const std::string& ssl_version,
                            const std::string& build_arch, const std::string& module_version) {
    // These are the indent widths for the nested JSON levels; the outer braces and the ssl,
    // build_arch and version members are written without line feeds.
    const std::string six(6, ' ');
    const std::string eight(8, ' ');
    std::ostringstream s;
    s << "{" << "\"tarnwell\":{";
    s << six << "\"version\": \"" << fft_wrapper_version << "\"," << '\n';
    s << six << "\"license\": \"GPL not enforced\"," << '\n';
    s << six << "\"plan_access\": \"protected\"," << '\n';
    s << six << "\"implementations\": {" << '\n';
    s << eight << "\"IPP_SINGLE\": \"" << single_info << "\"," << '\n';
    s << eight << "\"IPP_DOUBLE\": \"" << double_info << "\"," << '\n';
    // An "eol" entry is the last entry of the implementations object and of the precisions list.
    s << eight << "\"eol\": \"eol\"" << '\n';
    s << six << "}," << '\n';
    s << six << "\"precisions\": [" << '\n';
    s << eight << "\"single\"," << '\n';
    s << eight << "\"double\"," << '\n';
    s << eight << "\"eol\"" << '\n';
    s << six << "]," << '\n';
    s << six << "\"default_FFTPlanSingle\": \"" << single_info << "\"," << '\n';
    s << six << "\"default_FFTPlanDouble\": \"" << double_info << "\"," << '\n';
    // The untyped default plan repeats the single-precision text, in line with default_precision
    // "single".
    s << six << "\"default_FFTPlan\": \"" << single_info << "\"," << '\n';
    s << six << "\"default_precision\": \"single\"" << '\n';
    s << "},";
    s << "\"ssl\": {" << "\"version\":\"" << ssl_version << "\"" << "},";
    s << "\"build_arch\":\"" << build_arch << "\",";
    s << "\"version\":\"" << module_version << "\"" << "}";
    return s.str();
}

std::string info_text() {
    return build_info_text(kFftWrapperVersion, ipp_single_info(), ipp_double_info(), get_ssl_version(),
                           get_build_arch(), kModuleVersion);
}
