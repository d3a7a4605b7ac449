#pragma once
#include "JsObject.h"

// A page bridge whose web view wiring and page-load time limit a test can
// reach.
class TestBridge : public JsObject {
public:
    using JsObject::JsObject;
    using JsObject::initWebView;
    using JsObject::setPageLoadTimeLimit;
};
