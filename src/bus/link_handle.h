#pragma once

namespace kalmor {

// A listener's registration with a source of notifications (a bus, the bus manager), undone
// when the handle goes: a listener that holds its handle beside its link cannot forget to
// unregister. The source must outlive the handle.
template <typename Source, typename Link>
class TLinkHandle {
public:
    TLinkHandle() = default;
    TLinkHandle(Source* source, Link* link) { Attach(source, link); }
    ~TLinkHandle() { Detach(); }
    TLinkHandle(const TLinkHandle&) = delete;
    TLinkHandle& operator=(const TLinkHandle&) = delete;

    // Registers the link with the source, after undoing a registration held before.
    void Attach(Source* source, Link* link) {
        Detach();
        source_ = source;
        link_ = link;
        if (source_ != nullptr && link_ != nullptr) source_->AddLink(link_);
    }
    void Detach() {
        if (source_ != nullptr && link_ != nullptr) source_->RemoveLink(link_);
        source_ = nullptr;
        link_ = nullptr;
    }
    Source* Linked() const { return source_; }

private:
    Source* source_ = nullptr;
    Link* link_ = nullptr;
};

}  // namespace kalmor
