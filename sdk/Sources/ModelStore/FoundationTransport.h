#pragma once
// FoundationTransport: the model store's hub client over the platform's HTTP stack. Plain GETs with no token: the
// tree listing (following the hub's "next" links page after page), the refs listing, and file downloads streamed to
// disk with the bytes reported at most every 512 KiB and once at the end. Redirects are followed. A transfer, once
// started, runs to its end even when the awaiting task is cancelled. Stateless; each call runs on the awaiting
// thread, which needs an event loop.

#include "ModelStore/ModelTransport.h"

namespace kvt {

class FoundationTransport final : public ModelTransport
{
public:
    zindle::Task<std::vector<RemoteEntry>> tree(QString url) override;
    zindle::Task<QStringList> tags(QString url) override;
    zindle::Task<void> download(QString url, QString destination, ByteProgress onBytes) override;
};

} // namespace kvt
