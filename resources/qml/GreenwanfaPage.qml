import QtQuick 2.12

// One page of the rules window: up to six lines.
Item {
    width: 300
    height: 460

    Rectangle {
        width: 300
        height: 460
        radius: 20
        color: "#0c000000"
        clip: true

        ListModel {
            id: lines
            ListElement { imageurl: "1009.png"; lwinfo: "送出礼物 触发通道"; wzc: "#83efbd"; mbc: "white"; tsize: 24 }
            ListElement { imageurl: "1008.png"; lwinfo: "礼物越多 时间越长"; wzc: "#83efbd"; mbc: "white"; tsize: 24 }
            ListElement { imageurl: "1007.png"; lwinfo: "排队依次执行"; wzc: "#83efbd"; mbc: "white"; tsize: 24 }
            ListElement { imageurl: "1006.png"; lwinfo: "感谢支持"; wzc: "#83efbd"; mbc: "white"; tsize: 24 }
            ListElement { imageurl: "1005.png"; lwinfo: "玩法说明"; wzc: "#83efbd"; mbc: "white"; tsize: 24 }
            ListElement { imageurl: "1009.png"; lwinfo: "欢迎光临"; wzc: "#83efbd"; mbc: "white"; tsize: 24 }
        }

        ListView {
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.topMargin: 20
            width: 279
            height: 431
            spacing: 10
            model: lines
            delegate: Greenwanfaline {
                imagesrc: imageurl
                textinfo: lwinfo
                textcolor: wzc
                textmiaobiancolor: mbc
                textsize: tsize
            }
        }
    }

    function set_slot(objJson) {
        lines.clear()
        for (var i = 0; i < objJson.length; i++) {
            lines.append(objJson[i])
            console.log(objJson[i].imageurl)
        }
    }
    function lineCount() { return lines.count }
    // A line as "remark|text colour|outline colour|size".
    function line(n) {
        var l = lines.get(n)
        return [l.lwinfo, l.wzc, l.mbc, l.tsize].join("|")
    }
}
