export const pricing = {
  creditRange: "{{min}}-{{max}} credits",
  credits: "{{count}} credits",
  estimate: "Est. {{price}}",
  free: "Free",
};
