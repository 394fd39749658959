#pragma once
// The two small interfaces of the pooled lists: a row of a list (IVessel) and a plain object
// handed out by a ClassPool (IRelease).
namespace engine {
class Element;
}

class IVessel {
public:
    virtual ~IVessel() = default;
    virtual void Disable() = 0;
    virtual void Active() = 0;
    virtual void SetValue(engine::Element* templ) = 0;
};

class IRelease {
public:
    virtual ~IRelease() = default;
    virtual void Release() = 0;
};
