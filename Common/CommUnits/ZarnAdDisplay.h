#pragma once

#include <QtPlugin>
#include <string>

// A control that can show text ads. The ad manager finds it on its display
// control with qobject_cast<IAdDisplay*>; holding the interface never owns
// the control. Texts are code page 936.
class IAdDisplay {
public:
    virtual ~IAdDisplay() = default;

    // Shows one ad at display position Index.
    virtual void ShowAd(int Index, const std::string& Text, const std::string& Link,
                        const std::string& Hint) = 0;
    // How many ad positions the display offers.
    virtual int GetAdCount() = 0;
};

#define IAdDisplay_iid "{3A95B7DD-DB9F-4817-B3D9-D3B518084CA0}"
Q_DECLARE_INTERFACE(IAdDisplay, IAdDisplay_iid)
