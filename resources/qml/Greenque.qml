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
                      "gfid": jsonobject.gfid, "count": jsonobject.count,
                      "textinfox": "x" + jsonobject.count, "ziticolor": "white",
                      "zitimiaobiancolor": "red", "tsize": 24, "ShortId": jsonobject.ShortId,
                      "SecId": jsonobject.SecId, "gifurl": jsonobject.gifurl})
    }

    // Gifts of one viewer may leave in another order than they came (each channel takes its
    // own): the viewer's entry of the same gift and count goes, else the viewer's oldest.
    function out_slot(jsonobject) {
        console.log(JSON.stringify(jsonobject))
        var oldest = -1
        for (var i = 0; i < queue.count; i++) {
            var e = queue.get(i)
            if (e.SecId !== jsonobject.SecId)
                continue
            if (e.gfid === jsonobject.gfid && e.count === jsonobject.count) {
                queue.remove(i)
                return
            }
            if (oldest < 0)
                oldest = i
        }
        if (oldest >= 0)
            queue.remove(oldest)
    }

    function count() { return queue.count }
    function nameAt(i) { return queue.get(i).dgname }
    function pictureAt(i) { return queue.get(i).dgurl }
    function giftPictureAt(i) { return queue.get(i).gifurl }
}
