#pragma once

namespace tabulo::ui {

/// The hourglass of one window: set and cleared as the work it stands for starts and ends, never
/// pushed twice on the application's cursor stack, and cleared when the owner goes.
class WaitCursor
{
public:
    WaitCursor() = default;
    ~WaitCursor() { set(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    void set(bool on);
    [[nodiscard]] bool isSet() const { return m_set; }

private:
    bool m_set = false;
};

} // namespace tabulo::ui
