/** @file
 * modelinfo: the exception objects that GetWmiValue raises besides those of the
 * standard library, for callers to catch by type.
 *
 * _com_error is the COM support library's: <comdef.h> on Windows. ATL's
 * CAtlException has no MinGW (or non-Windows) counterpart, so the library
 * defines it here, once, for itself and its callers. It carries the HRESULT
 * as ATL's does and, like ATL's, is not a std::exception.
 */
#ifndef MODELINFO_ERRORS_H
#define MODELINFO_ERRORS_H

#include <cstdint>

#if !defined(_MSC_VER)

/** ATL's namespace, for CAtlException. */
namespace ATL {

/** A failure of a text conversion in GetWmiValue, as ATL raises it: the
 * HRESULT it carries. Not a std::exception. */
class CAtlException {
 public:
  /** Carries `hr`. The HRESULT is a 32-bit signed integer on every build;
   * kept as such so that this header needs no platform header. */
  CAtlException(std::int32_t hr) noexcept : m_hr(hr) {}
  /** The HRESULT. */
  operator std::int32_t() const noexcept { return m_hr; }

  std::int32_t m_hr; /**< the HRESULT */
};

} /* namespace ATL */

using ATL::CAtlException;

#endif /* !_MSC_VER */

#endif /* MODELINFO_ERRORS_H */
