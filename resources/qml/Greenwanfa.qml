import QtQuick 2.12
import QtQuick.Controls 2.12
import QtGraphicalEffects 1.12

// The rules window: every binding's line, six a page, pages turning every three seconds.
Rectangle {
    id: root
    width: 300
    height: 460
    radius: 20
    color: "#00000000"
    clip: true
    layer.enabled: true
    layer.effect: OpacityMask {
        maskSource: Rectangle { width: 300; height: 460; radius: 20 }
    }

    property int modelx: 0
    property var jsonarray: []
    property int pagescount: 1
    property int now_index: 0

    ListModel {
        id: pages
        ListElement { page: 0 }
        ListElement { page: 1 }
        ListElement { page: 2 }
        ListElement { page: 3 }
        ListElement { page: 4 }
        ListElement { page: 5 }
        ListElement { page: 6 }
    }

    SwipeView {
        id: view
        anchors.fill: parent
        interactive: false
        Repeater {
            id: repeater
            model: pages
            GreenwanfaPage {}
        }
    }

    Timer {
        interval: 3000
        repeat: true
        running: true
        onTriggered: {
            now_index += 1
            if (now_index < pagescount) {
                view.currentIndex = now_index
            } else {
                now_index = 0
                view.currentIndex = 0
            }
        }
    }

    function set_sloot(modelx, jsonArray) {
        pagescount = modelx + 1
        console.log(pagescount, jsonArray.length)
        if (modelx < pages.count - 1) {
            for (var i = 0; i < pagescount; i++) {
                if (jsonArray.length >= (i + 1) * 6) {
                    repeater.itemAt(i).set_slot(jsonArray.slice(i * 6, i * 6 + 6))
                } else {
                    repeater.itemAt(i).set_slot(jsonArray.slice(i * 6, i * 6 + jsonArray.length % 6))
                    now_index = 0
                }
            }
        }
    }
    function page() { return view.currentIndex }
    function linesOn(i) { return repeater.itemAt(i).lineCount() }
    function lineOn(i, n) { return repeater.itemAt(i).line(n) }
}
