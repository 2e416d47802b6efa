// Owns one XML tree for a scope: released with uXMLReleaseElement in the destructor, moved but
// never copied.
#pragma once

#include <utility>

#include "xml/xml_tree.h"

class XmlTree {
  public:
    XmlTree() = default;
    explicit XmlTree(uXMLElement* root) : root_(root) {}
    ~XmlTree() { reset(); }
    XmlTree(XmlTree&& other) noexcept : root_(other.release()) {}
    XmlTree& operator=(XmlTree&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;

    uXMLElement* get() const { return root_; }
    explicit operator bool() const { return root_ != nullptr; }
    // Hands the tree to the caller, who releases it from then on.
    uXMLElement* release() { return std::exchange(root_, nullptr); }
    void reset(uXMLElement* root = nullptr) {
        uXMLElement* old = std::exchange(root_, root);
        // Releasing a tree fails only for a null handle, which is no tree to lose.
        (void)uXMLReleaseElement(&old);
    }
    // For an out-parameter: releases what is held and lets the callee store a new tree.
    uXMLElement** out() {
        reset();
        return &root_;
    }

  private:
    uXMLElement* root_ = nullptr;
};
