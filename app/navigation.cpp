/*
 * Finds the stack page for a navigation entry, and the request to issue first, by prefix in a
 * fixed table.
 */
#include "app/navigation.h"

#include <array>

NavigationTarget navigationTarget(const QString &itemText)
{
    struct Entry {
        const char *prefix;
        NavigationTarget::Request request;
        int page;
    };
    // 方案任务 also covers the longer 方案任务配置: page 2, no request.
    static const std::array<Entry, 6> table{{
        {"设备信息设置", NavigationTarget::DeviceConfig, 3},
        {"方案任务", NavigationTarget::None, 2},
        {"方案相关配置", NavigationTarget::PlanList, 4},
        {"定时器声卡配置", NavigationTarget::None, 5},
        {"实时广播喊话", NavigationTarget::None, 6},
        {"文件上传", NavigationTarget::FileList, 7},
    }};
    for (const Entry &e : table) {
        if (itemText.startsWith(QString::fromUtf8(e.prefix)))
            return {true, e.request, e.page};
    }
    // No match, empty text included: matched stays false and page -1.
    return {};
}
