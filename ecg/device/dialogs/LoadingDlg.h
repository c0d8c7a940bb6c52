// The progress window of downloads and firmware upgrades: a text, a gradient bar and a small
// animation, without a caption. The device page creates it once, hidden, and shows it while a
// transfer runs; only the user-interface thread touches it.
#pragma once

#include "platform/dialogs/TemplateDialog.h"

class CAnimatedPicture;
class CGradientProgressCtrl;

class CLoadingDlg : public TemplateDialog {
    Q_OBJECT
public:
    // exeDir: the program folder (ending in a separator), where "loading.gif" is.
    explicit CLoadingDlg(const std::wstring& exeDir, QWidget* parent = nullptr);
    ~CLoadingDlg() override;

    // The text followed by 15 blanks.
    void SetText(const QString& text);
    QString Text() const;
    void SetPos(int position);
    int Pos() const;

    CGradientProgressCtrl* Bar() const { return m_bar; }
    CAnimatedPicture* Picture() const { return m_picture; }

protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::wstring m_exeDir;
    CAnimatedPicture* m_picture = nullptr;
    CGradientProgressCtrl* m_bar = nullptr;
};
