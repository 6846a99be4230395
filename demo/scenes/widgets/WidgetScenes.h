// The demo scenes of the toasts, the waiting overlay and the round-progress HUD, with their tour
// steps; the program registers them. Main thread only.
#pragma once

/// "toast": buttons that post a Chinese notice ("中文通知"), a ten-word sentence ("英文句子"), the same
/// notice twice ("同一通知两次"), a notice with a picture ("带图片"), a text long enough to be cut
/// ("长文本"), and a field ("输入关键词") that raises the keyboard.
/// "progress-overlay": a button per presentation style ("掉落", "展开", "收缩", "左摆", "右摆", "气球",
/// "淡入", "无动画") showing "数据加载" / "请稍后..." in the bordered look, ending 1.5 s later with the
/// success mark (odd styles: the screens' expand among them) or the error mark (even ones); "可取消" (tap twice to
/// cancel), "进度环" (a ring stepping to full) and "图片动画" (an image animation). "round-progress-hud": a button per
/// mode ("菊花", "饼图" at half, "圆环" at a quarter, "自定义", "纯文字"), "暗背景" (dimmed) and "缩放" (zoom); each
/// hides after 2 s.
void registerWidgetScenes();
