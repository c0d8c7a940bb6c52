// Every message box shown while the object lives, answered with its first button (Yes or OK),
// and the texts they said, in order.
#pragma once

#include "platform/dialogs/MessageBox.h"

#include <string>
#include <vector>

class ToldBoxes {
public:
    std::vector<std::wstring> texts;

private:
    ScopedMsgBoxResponder m_responder{[this](const MsgBoxRequest& request, QMessageBox&) {
        texts.push_back(request.text);
        return 1;
    }};
};
