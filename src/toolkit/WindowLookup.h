#pragma once

class QWidget;

// Live windows, found by their class-record name ("ClassName.ClassName"). A window is live from its
// construction until its Close handler has returned; Qt deletes it soon after.
namespace tk {

void SetClassRecordName(QWidget* window, const char* classRecordName);
QWidget* FindLiveWindow(const char* classRecordName);
void MarkClosed(QWidget* window);
bool IsLive(const QWidget* window);

} // namespace tk
