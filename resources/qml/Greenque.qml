import QtQuick 2.12

// The queue window: the viewers whose gifts wait for their channel.
Item {
    Rectangle {
        width: 340
        height: 900
        radius: 20
        color: "#0c000000"
        clip: true

        Rectangle {
            width: 340
            height: 40
            color: "transparent"
            Text {
                anchors.centerIn: parent
                color: "#dfdfdf"
                style: Text.Outline
                styleColor: "#32003c"
                font.family: "微软雅黑"
                font.pixelSize: 20
                text: "排队人数：" + queue.count
            }
        }

        ListModel { id: queue }

        ListView {
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.topMargin: 40
            width: 300
            height: 840
            spacing: 46
            model: queue
            delegate: GreenPaiduione {
                imagedgsrc: dgurl
                imagegifsrc: gifurl
                textinfo: dgname
                textinfox1: textinfox
                textcolor: ziticolor
                textmiaobiancolor: zitimiaobiancolor
                textsize: tsize
            }
            add: Transition {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 1000 }
                NumberAnimation { properties: "x,y"; from: 0; duration: 1000 }
            }
            remove: Transition {
                SequentialAnimation {
                    NumberAnimation { property: "y"; to: 0; duration: 600 }
                    NumberAnimation { property: "opacity"; to: 0; duration: 400 }
                }
            }
            populate: Transition {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 1000 }
            }
            displaced: Transition {
                SpringAnimation { property: "y"; spring: 3; damping: 0.1; epsilon: 0.25 }
            }
        }
    }

    function in_slot(jsonobject) {
        console.log(JSON.stringify(jsonobject))
        queue.append({"dgurl": jsonobject.dgurl, "dgname": jsonobject.dgname,
                      "textinfox": "x" + jsonobject.count, "ziticolor": "white",
                      "zitimiaobiancolor": "red", "tsize": 24, "ShortId": jsonobject.ShortId,
                      "SecId": jsonobject.SecId, "gifurl": jsonobject.gifurl})
    }

    function out_slot(jsonobject) {
        console.log(JSON.stringify(jsonobject))
        for (var i = 0; i < queue.count; i++) {
            if (queue.get(i).SecId === jsonobject.SecId) {
                queue.remove(i)
                return
            }
        }
    }

    function count() { return queue.count }
    function nameAt(i) { return queue.get(i).dgname }
}
