// Keeps an object that references manage alive to the end of a scope.
#pragma once

#include <qelcore/RefCountedObject.h>

#include <boost/intrusive_ptr.hpp>

namespace qelundo::detail {

/// Returns a reference to `inObject` when references manage it (its count is
/// above 0), and an empty pointer otherwise. An object that no reference
/// manages (on the stack, say) must not be given a reference: its release
/// would delete it. Costs two atomic operations on a managed object.
inline boost::intrusive_ptr<const qelcore::utility::RefCountedObject> KeepAliveIfManaged(
    const qelcore::utility::RefCountedObject& inObject) noexcept
{
    if (inObject.GetRefCount() <= 0)
        return {};
    return boost::intrusive_ptr<const qelcore::utility::RefCountedObject>(&inObject);
}

} // namespace qelundo::detail
