// Holds one COM interface reference: Release in the destructor, AddRef on copy, and an out()
// for the host's "give me an interface" operations.
#pragma once

#include <utility>

#include "platform/checked.h"
#include "platform/com/unknown.h"

template <typename T>
class ComPtr {
  public:
    ComPtr() = default;
    // Takes over a reference the caller already owns.
    explicit ComPtr(T* object) : object_(object) {}
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr& other) : object_(other.object_) {
        if (object_ != nullptr) {
            object_->AddRef();
        }
    }
    ComPtr& operator=(const ComPtr& other) {
        if (this != &other) {
            ComPtr copy(other);
            swap(copy);
        }
        return *this;
    }
    ComPtr(ComPtr&& other) noexcept : object_(other.release()) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }

    // A new reference of its own on object (AddRef), for a pointer the caller keeps.
    static ComPtr Retain(T* object) {
        if (object != nullptr) {
            object->AddRef();
        }
        return ComPtr(object);
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    T* release() { return std::exchange(object_, nullptr); }
    void reset(T* object = nullptr) {
        T* old = std::exchange(object_, object);
        if (old != nullptr) {
            old->Release();
        }
    }
    void swap(ComPtr& other) noexcept { std::swap(object_, other.object_); }
    // For an out-parameter: releases what is held and lets the callee store a new reference.
    T** out() {
        reset();
        return &object_;
    }

    // QueryInterface for U; the result's HRESULT, with *result empty on failure.
    template <typename U>
    WOM_WUR HRESULT As(const IID& iid, ComPtr<U>* result) const {
        result->reset();
        if (object_ == nullptr) {
            return E_POINTER;
        }
        void* raw = nullptr;
        HRESULT hr = object_->QueryInterface(iid, &raw);
        if (SUCCEEDED(hr) && raw != nullptr) {
            *result = ComPtr<U>(static_cast<U*>(raw));
        } else if (SUCCEEDED(hr)) {
            hr = E_NOINTERFACE;
        }
        return hr;
    }

  private:
    T* object_ = nullptr;
};
